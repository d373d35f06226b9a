/*
 * Tests FileSettingsStore, which keeps settings in a JSON file of type-tagged values. Several
 * tests check what survives a close and reopen: each value type, the file layout, replacement by
 * rename with mode 0600, and a writer killed partway through its writes. Others check recovery
 * from trouble: a location that cannot be written, an unreadable file moved aside, unreadable
 * entries kept, and temporary files left behind. The rest cover readers on other threads, bursts
 * of changes coalesced into fewer writes, a failed write retried, the last change written on
 * close, the choice of default path from XDG_CONFIG_HOME and HOME, and change notifications. Each
 * fixture test hands its CapturingLog to every store it opens, so the log's lines show exactly
 * what the store reported, and calls flush() before reading the file.
 */
#include "settings/FileSettingsStore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <regex>
#include <thread>
#include <vector>

#include "common/TemporaryFolder.h"
#include "common/TestSupport.h"

namespace fadewell {
namespace {

using test::CapturingLog;
using test::folderNames;
using test::readFile;
using test::TemporaryFolder;
using test::writeFile;

// Equality that tells floats apart by their bits (0.0 from -0.0, one NaN from another).
bool sameValue(const SettingsValue& a, const SettingsValue& b) {
    // Values holding different alternatives never match, so a float 0 is not the same as a false
    // boolean.
    if (a.index() != b.index()) {
        return false;
    }
    // Floats are compared by their bit patterns: 0.0F has the bits 0x00000000 and -0.0F has
    // 0x80000000, so a store that saves negative zero as zero fails here.
    if (const float* x = std::get_if<float>(&a)) {
        const float y = std::get<float>(b);
        // Only isnan is checked, so any NaN matches any other NaN whatever its payload bits.
        if (std::isnan(*x)) {
            return std::isnan(y);
        }
        return std::bit_cast<std::uint32_t>(*x) == std::bit_cast<std::uint32_t>(y);
    }
    // For every other alternative, the variant's own operator== compares the held values.
    return a == b;
}

class FileSettingsStoreTest : public ::testing::Test {
  protected:
    // The file sits in a `fadewell` subfolder, so tests can see whether the store creates that
    // folder and what else ends up in it.
    std::filesystem::path file() const { return folder_.path() / "fadewell" / "settings.json"; }
    std::filesystem::path storeFolder() const { return folder_.path() / "fadewell"; }

    // Each store is given log_.log(), and log_.lines() afterwards holds every message the store
    // wrote.
    TemporaryFolder folder_;
    CapturingLog log_;
};

TEST_F(FileSettingsStoreTest, EveryTypeSurvivesAReopen) {
    SettingsBlob allBytes;
    // Every byte value from 0 to 255 appears once, so the data encoding must carry each of them.
    for (int b = 0; b < 256; ++b) {
        allBytes.push_back(static_cast<std::uint8_t>(b));
    }
    const nlohmann::json devices = {{"AppleHDAEngineOutput:1B,0,1,1:0", {"Speakers", false}},
                                    {"Apollo Twin USB", {"Apollo Twin", true}}};
    // The floats include exact bit patterns, negative zero, the smallest subnormal, the largest
    // finite value, both infinities and NaN. The strings include non-UTF-8 bytes and text that
    // looks like JSON but must stay a string. The key "-42" looks like a number and holds a blob
    // spelling "{}".
    const std::pair<std::string, SettingsValue> cases[] = {
        {"true", true},
        {"false", false},
        {"large", std::bit_cast<float>(std::uint32_t{0x3D17B426})},
        {"medium", std::bit_cast<float>(std::uint32_t{0x3CCA4588})},
        {"small", std::bit_cast<float>(std::uint32_t{0x3C97B426})},
        {"almostMedium", 0.025F},
        {"negativeZero", -0.0F},
        {"smallestSubnormal", std::numeric_limits<float>::denorm_min()},
        {"largest", std::numeric_limits<float>::max()},
        {"infinity", std::numeric_limits<float>::infinity()},
        {"minusInfinity", -std::numeric_limits<float>::infinity()},
        {"nan", std::numeric_limits<float>::quiet_NaN()},
        {"text", std::string("Apollo Twin — “Monitor” ✓")},
        {"emptyText", std::string()},
        {"notUtf8", std::string("\xff\xfe\x80 raw", 7)},
        {"shortcut", std::string(R"({"carbonKeyCode":111,"carbonModifiers":0})")},
        {"allBytes", allBytes},
        {"emptyData", SettingsBlob{}},
        {"oneByte", SettingsBlob{0xFF}},
        {"twoBytes", SettingsBlob{0x00, 0x01}},
        {"savedAudioDevices", devices},
        {"emptyDictionary", nlohmann::json::object()},
        {"-42", SettingsBlob{'{', '}'}},
    };
    {
        // This store is destroyed at the end of the block, and its destructor must leave every set
        // value on disk for the reopen below.
        FileSettingsStore store(file(), log_.log());
        for (const auto& [key, value] : cases) {
            store.set(key, value);
        }
    }
    FileSettingsStore reopened(file(), log_.log());
    for (const auto& [key, value] : cases) {
        SCOPED_TRACE(key);
        const std::optional<SettingsValue> read = reopened.object(key);
        ASSERT_TRUE(read.has_value());
        EXPECT_TRUE(sameValue(*read, value));
    }
    // An empty log means no value was reported as unusable on the reopen.
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(FileSettingsStoreTest, WrongTypeReadsAsAbsentAfterAReopen) {
    {
        FileSettingsStore store(file(), log_.log());
        store.set("onScreenVolumeDisplay", std::string("true"));
        store.set("VolumeIncrement", true);
        store.set("savedAudioDevices", SettingsBlob{1});
    }
    // Each key is read through an accessor for a type other than the one stored: the string "true"
    // is not a boolean, and a boolean is not a float.
    const FileSettingsStore store(file(), log_.log());
    EXPECT_FALSE(store.boolValue("onScreenVolumeDisplay"));
    EXPECT_EQ(store.floatValue("VolumeIncrement"), 0.0F);
    // The blob under savedAudioDevices gives no dictionary, yet contains() is still true, because
    // the key exists and only its type does not fit.
    EXPECT_FALSE(store.dictionary("savedAudioDevices"));
    EXPECT_TRUE(store.contains("savedAudioDevices"));
}

TEST_F(FileSettingsStoreTest, FileIsReadableJsonWithTypeTags) {
    FileSettingsStore store(file(), log_.log());
    store.set("onScreenVolumeDisplay", true);
    store.set("KeyboardShortcuts_volumeUp", false);
    store.set("1234", SettingsBlob{'h', 'i'});
    // The file is read only after flush(), so the write has been done before it is checked.
    store.flush();

    const nlohmann::json document = nlohmann::json::parse(readFile(file()));
    EXPECT_EQ(document["onScreenVolumeDisplay"],
              (nlohmann::json{{"type", "boolean"}, {"value", true}}));
    EXPECT_EQ(document["KeyboardShortcuts_volumeUp"],
              (nlohmann::json{{"type", "boolean"}, {"value", false}}));
    // Data is stored as base64: the bytes 'h','i' (0x68 0x69) become "aGk=".
    EXPECT_EQ(document["1234"], (nlohmann::json{{"type", "data"}, {"value", "aGk="}}));
}

TEST_F(FileSettingsStoreTest, RemoveIsWrittenThroughAndMissingKeyIsNoError) {
    {
        FileSettingsStore store(file(), log_.log());
        store.set("relayVolumeShortcuts", true);
        store.set("keep", 1.5F);
        store.remove("relayVolumeShortcuts");
        // Removing a key that was never set must neither fail nor log anything.
        store.remove("neverThere");
        EXPECT_FALSE(store.contains("relayVolumeShortcuts"));
    }
    const FileSettingsStore store(file(), log_.log());
    EXPECT_FALSE(store.contains("relayVolumeShortcuts"));
    EXPECT_EQ(store.floatValue("keep"), 1.5F);
}

TEST_F(FileSettingsStoreTest, MissingFileIsAnEmptyStoreAndNothingIsCreatedUntilAWrite) {
    FileSettingsStore store(file(), log_.log());
    EXPECT_FALSE(store.contains("VolumeIncrement"));
    // Opening with no file must not create the folder; only the first write creates it.
    EXPECT_FALSE(std::filesystem::exists(storeFolder()));
    store.set("VolumeIncrement", 0.5F);
    store.flush();
    EXPECT_TRUE(std::filesystem::is_regular_file(file()));
    EXPECT_TRUE(log_.lines().empty());
}

// Each write replaces the file by rename: a new inode every time, and no temporary file left.
TEST_F(FileSettingsStoreTest, WritesReplaceTheFileAndLeaveNoTemporaryFile) {
    FileSettingsStore store(file(), log_.log());
    store.set("counter", -1.0F);
    store.flush();
    const std::string first = readFile(file());
    // Holding the first file open keeps its inode from being reused by a later one.
    const int held = ::open(file().c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    // The inode of the first file is taken through the held descriptor, so it stays valid after
    // the path is replaced.
    struct stat before {};
    ASSERT_EQ(::fstat(held, &before), 0);
    for (int i = 0; i < 20; ++i) {
        store.set("counter", static_cast<float>(i));
    }
    store.flush();
    struct stat after {};
    ASSERT_EQ(::stat(file().c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
    // The old file was never written into: it still holds the first contents whole.
    std::string old(static_cast<std::size_t>(before.st_size) + 1, '\0');
    EXPECT_EQ(::pread(held, old.data(), old.size(), 0), before.st_size);
    old.resize(static_cast<std::size_t>(before.st_size));
    EXPECT_EQ(old, first);
    ::close(held);

    // Only settings.json is left in the folder, so no temporary file outlived the writes.
    EXPECT_EQ(folderNames(storeFolder()), std::set<std::string>{"settings.json"});
    // The file is readable and writable by its owner only.
    EXPECT_EQ((after.st_mode & 0777), 0600U);
    // The loop's last value is 19, which must be what a fresh store reads.
    EXPECT_EQ(FileSettingsStore(file(), log_.log()).floatValue("counter"), 19.0F);
}

TEST_F(FileSettingsStoreTest, UnwritableLocationIsLoggedAndTheValueStillHoldsInMemory) {
    // A regular file where the folder should be: the folder can never be created.
    writeFile(folder_.path() / "blocker", "not a folder");
    const std::filesystem::path unwritable = folder_.path() / "blocker" / "fadewell" / "s.json";
    // Opening under the blocker must not fail; the trouble shows only when a write is attempted.
    FileSettingsStore store(unwritable, log_.log());
    store.set("VolumeIncrement", 0.5F);
    store.flush();

    EXPECT_EQ(store.floatValue("VolumeIncrement"), 0.5F);
    const auto lines = log_.lines();
    // Exactly one line is logged for the failed save; opening the store logs nothing.
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(lines[0].starts_with("Could not save settings to " + unwritable.string() + ": "))
        << lines[0];
    EXPECT_NE(lines[0].find("the change holds only until Fadewell quits"), std::string::npos);
    // The blocker file itself must be left unchanged.
    EXPECT_EQ(readFile(folder_.path() / "blocker"), "not a folder");
}

TEST_F(FileSettingsStoreTest, TemporaryFileIsRemovedWhenTheRenameFails) {
    // A folder in place of the store file: the temporary file is written, the rename fails.
    std::filesystem::create_directories(file() / "occupied");
    FileSettingsStore store(file(), log_.log());
    // Discards the message about the folder moved aside on open, so only the failed save is
    // counted below.
    log_.clear();
    // The store moved the folder aside on open; put another one back in the way.
    std::filesystem::create_directories(file() / "occupied");
    store.set("a", true);
    EXPECT_TRUE(store.boolValue("a"));
    // The value set above holds in memory, while the write hits the folder left in the way, since
    // renaming a file over a non-empty directory fails.
    store.flush();
    ASSERT_EQ(log_.lines().size(), 1U);
    EXPECT_TRUE(log_.lines()[0].starts_with("Could not save settings to ")) << log_.lines()[0];
    // No name containing ".tmp-" may remain, so the temporary file was deleted after the failed
    // rename.
    for (const std::string& name : folderNames(storeFolder())) {
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    }
}

TEST_F(FileSettingsStoreTest, UnreadableFileIsMovedAsideAndDefaultsAreUsed) {
    // Each content is something other than a JSON object: a cut-short document, an array, a bare
    // string, nothing at all, and binary bytes.
    const std::string contents[] = {
        "{\"VolumeIncrement\": {\"type\": \"float\", \"value\": 0.5",  // cut short
        "[1, 2, 3]",
        "\"just text\"",
        "",
        std::string("\x00\x01\xff garbage", 11),
    };
    // The moved-aside name is the file name, ".corrupt-", eight digits, "T" and six digits.
    const std::regex asideName(R"(settings\.json\.corrupt-\d{8}T\d{6})");
    for (const std::string& content : contents) {
        SCOPED_TRACE(content);
        // Each round starts from a fresh folder, so the single name found below is the copy moved
        // aside in that round.
        std::filesystem::remove_all(storeFolder());
        std::filesystem::create_directories(storeFolder());
        writeFile(file(), content);
        log_.clear();

        FileSettingsStore store(file(), log_.log());
        EXPECT_FALSE(store.contains("VolumeIncrement"));
        // The unreadable file is moved away, not left in place.
        EXPECT_FALSE(std::filesystem::exists(file()));
        const auto names = folderNames(storeFolder());
        ASSERT_EQ(names.size(), 1U);
        const std::string aside = *names.begin();
        EXPECT_TRUE(std::regex_match(aside, asideName)) << aside;
        EXPECT_EQ(readFile(storeFolder() / aside), content);
        ASSERT_EQ(log_.lines().size(), 1U);
        const std::string line = log_.lines()[0];
        EXPECT_TRUE(line.starts_with("Settings file " + file().string() + " is unusable ("))
            << line;
        EXPECT_TRUE(line.ends_with("; moved it to " + (storeFolder() / aside).string() +
                                   " and starting with default settings"))
            << line;

        // Later writes make a new file and leave the kept copy alone.
        store.set("VolumeIncrement", 0.5F);
        store.flush();
        EXPECT_EQ(readFile(storeFolder() / aside), content);
        // A fresh store reads the new value from the new file, not from the kept copy.
        EXPECT_EQ(FileSettingsStore(file(), log_.log()).floatValue("VolumeIncrement"), 0.5F);
    }
}

TEST_F(FileSettingsStoreTest, SecondUnreadableFileDoesNotReplaceTheFirstCopy) {
    std::filesystem::create_directories(storeFolder());
    writeFile(file(), "first {");
    { FileSettingsStore store(file(), log_.log()); }
    writeFile(file(), "second {");
    { FileSettingsStore store(file(), log_.log()); }
    // Only the contents are compared, so the test holds whatever distinct names the two copies
    // get.
    std::multiset<std::string> kept;
    for (const std::string& name : folderNames(storeFolder())) {
        kept.insert(readFile(storeFolder() / name));
    }
    // Both copies exist (the two opens may fall in the same second).
    EXPECT_EQ(kept, (std::multiset<std::string>{"first {", "second {"}));
}

TEST_F(FileSettingsStoreTest, UnreadableEntriesAreSkippedButStayInTheFile) {
    std::filesystem::create_directories(storeFolder());
    // The bad entries are an unknown type, a boolean whose value is a number, invalid base64, and
    // a bare value with no type tag.
    writeFile(file(), R"({
        "onScreenVolumeDisplay": {"type": "boolean", "value": true},
        "colour": {"type": "colour", "value": "red"},
        "badBoolean": {"type": "boolean", "value": 3},
        "badData": {"type": "data", "value": "not base64!"},
        "bare": 12,
        "VolumeIncrement": {"type": "float", "value": 0.5}
    })");
    FileSettingsStore store(file(), log_.log());
    EXPECT_TRUE(store.boolValue("onScreenVolumeDisplay"));
    EXPECT_EQ(store.floatValue("VolumeIncrement"), 0.5F);
    for (const char* key : {"colour", "badBoolean", "badData", "bare"}) {
        EXPECT_FALSE(store.contains(key)) << key;
    }
    const auto lines = log_.lines();
    // Four lines, one for each entry that was skipped.
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_TRUE(log_.contains("Settings: skipped \"colour\" in " + file().string() +
                              ": an unknown type \"colour\"; it stays in the file"));

    // Any write rewrites the whole file, and the skipped entries must come through it unchanged.
    store.set("assignFunctionToSystem", true);
    store.flush();
    nlohmann::json document = nlohmann::json::parse(readFile(file()));
    EXPECT_EQ(document["colour"], (nlohmann::json{{"type", "colour"}, {"value", "red"}}));
    EXPECT_EQ(document["bare"], 12);

    // Writing or removing such a key replaces the kept entry.
    store.set("badBoolean", false);
    store.remove("colour");
    store.flush();
    document = nlohmann::json::parse(readFile(file()));
    EXPECT_FALSE(document.contains("colour"));
    EXPECT_EQ(document["badBoolean"], (nlohmann::json{{"type", "boolean"}, {"value", false}}));
}

TEST_F(FileSettingsStoreTest, LeftoverTemporaryFilesAreRemovedOnOpen) {
    std::filesystem::create_directories(storeFolder());
    // Only a name beginning with the store's own file name followed by ".tmp-" counts as a
    // leftover; the unrelated file must survive.
    writeFile(storeFolder() / "settings.json.tmp-a1B2c3", "{\"half");
    writeFile(storeFolder() / "unrelated.tmp-a1B2c3", "mine");
    FileSettingsStore store(file(), log_.log());
    EXPECT_EQ(folderNames(storeFolder()), std::set<std::string>{"unrelated.tmp-a1B2c3"});
    EXPECT_EQ(
        log_.count("Settings: removed " + (storeFolder() / "settings.json.tmp-a1B2c3").string() +
                   ", left by an interrupted write"),
        1U);
}

// A process killed at an arbitrary moment of its writes leaves a whole file behind: the open
// after it logs nothing and reads one of the values that were written.
TEST_F(FileSettingsStoreTest, KilledWriterLeavesTheOldOrTheNewFile) {
    // Three rounds, each waiting longer before the kill, so it lands at different points of the
    // child's writes.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove_all(storeFolder());
        {
            FileSettingsStore store(file(), log_.log());
            store.set("counter", 0.0F);
        }
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // The child logs to a callback that drops every line, so its messages never reach the
            // captured log checked afterwards.
            Log quiet([](std::string_view) {});
            FileSettingsStore store(file(), quiet);
            // The padding string's length cycles from 0 to 4999, so each write has a different
            // size and the kill can fall anywhere inside one.
            for (int i = 1; i < 100000; ++i) {
                store.set("counter", static_cast<float>(i));
                store.set("padding", std::string(static_cast<std::size_t>(i % 5000), 'x'));
            }
            ::_exit(0);
        }
        // Let the child get some writes done, then kill it wherever it is.
        EXPECT_TRUE(test::waitUntil(
            [&] { return readFile(file()).find("\"padding\"") != std::string::npos; }));
        // Later rounds let it run longer, so the kill lands at different points.
        const float reached = static_cast<float>(1 + round * 10);
        // The waits reach counters of at least 1, 11 and 21 in rounds 0, 1 and 2. Parsing without
        // exceptions lets a missing or unexpected file simply retry.
        EXPECT_TRUE(test::waitUntil([&] {
            const nlohmann::json document = nlohmann::json::parse(readFile(file()), nullptr, false);
            return document.is_object() && document.contains("counter") &&
                   document["counter"]["value"].get<double>() >= reached;
        }));
        ::kill(child, SIGKILL);
        // Reaping the child means it is gone before the store is reopened.
        int status = 0;
        ::waitpid(child, &status, 0);

        log_.clear();
        FileSettingsStore store(file(), log_.log());
        // The only message allowed is the removal of a temporary file the killed write left
        // behind; nothing may be reported as unreadable.
        for (const std::string& line : log_.lines()) {
            EXPECT_TRUE(line.starts_with("Settings: removed ")) << line;
        }
        const float counter = store.floatValue("counter");
        // A whole value is always one of the integers the child wrote.
        EXPECT_GE(counter, 1.0F);
        EXPECT_EQ(counter, std::floor(counter));
        EXPECT_TRUE(store.string("padding").has_value());
        // Opening cleared any leftover temporary file, leaving just settings.json.
        EXPECT_EQ(folderNames(storeFolder()), std::set<std::string>{"settings.json"});
    }
}

// Readers on other threads (the key-repeat loops read "savedAudioDevices") while the main
// thread writes: every read sees one whole value.
TEST_F(FileSettingsStoreTest, ConcurrentReadersSeeWholeValuesWhileWriting) {
    FileSettingsStore store(file(), log_.log());
    // devicesWith(n) holds n "uid-" entries plus a "count" entry whose first element is n as text.
    // For n = 3 it has 4 entries and count "3", so a dictionary read whole always has size − 1
    // equal to its count.
    const auto devicesWith = [](int n) {
        nlohmann::json devices = nlohmann::json::object();
        for (int i = 0; i < n; ++i) {
            devices["uid-" + std::to_string(i)] = {"Device " + std::to_string(i), i % 2 == 0};
        }
        devices["count"] = {std::to_string(n), true};
        return devices;
    };
    store.set("savedAudioDevices", devicesWith(0));

    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!done.load()) {
                const auto devices = store.dictionary("savedAudioDevices");
                // VolumeIncrement is only ever set to the whole numbers 1 to 25, and reads 0
                // before the first set, so a value with a fraction part could only be a torn read.
                const float step = store.floatValue("VolumeIncrement");
                if (!devices || std::to_string(devices->size() - 1) != (*devices)["count"][0] ||
                    (step != 0.0F && std::floor(step) != step)) {
                    ++torn;
                }
                ++reads;
            }
        });
    }
    for (int n = 1; n <= 25; ++n) {
        store.set("savedAudioDevices", devicesWith(n));
        store.set("VolumeIncrement", static_cast<float>(n));
    }
    // Waiting for more than 100 reads makes sure the readers actually ran before they are stopped.
    EXPECT_TRUE(test::waitUntil([&] { return reads.load() > 100; }));
    done = true;
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(torn.load(), 0);
    store.flush();
    // After flush, a fresh store reads the dictionary of the last change, with 25 devices.
    EXPECT_EQ(FileSettingsStore(file(), log_.log()).dictionary("savedAudioDevices"),
              devicesWith(25));
}

// Changes come faster than the disk takes them: readers have each at once, the writes are
// fewer than the changes, and the file holds the last of them after a flush.
TEST_F(FileSettingsStoreTest, ChangesInABurstAreCoalescedIntoFewerWrites) {
    FileSettingsStore store(file(), log_.log());
    for (int i = 1; i <= 500; ++i) {
        store.set("counter", static_cast<float>(i));
        // Each change can be read at once from memory, before any write.
        EXPECT_EQ(store.floatValue("counter"), static_cast<float>(i));
    }
    store.flush();
    // writeCount() counts writes to disk: fewer than 500 shows changes were merged, and at least 1
    // shows one was done.
    EXPECT_LT(store.writeCount(), 500U);
    EXPECT_GE(store.writeCount(), 1U);
    const nlohmann::json document = nlohmann::json::parse(readFile(file()));
    EXPECT_EQ(document["counter"]["value"].get<double>(), 500.0);
    EXPECT_TRUE(log_.lines().empty());
}

// A write that fails is tried again with the next change, and the file then holds every change
// made meanwhile.
TEST_F(FileSettingsStoreTest, AFailedWriteIsRetriedWithTheNextChange) {
    FileSettingsStore store(file(), log_.log());
    store.set("first", true);
    store.flush();
    // The first flush produced exactly one write.
    ASSERT_EQ(store.writeCount(), 1U);
    // A folder in place of the file makes the rename fail.
    std::filesystem::remove(file());
    std::filesystem::create_directories(file() / "occupied");
    store.set("second", 2.0F);
    store.flush();
    // The failed write is not counted, and it is logged once.
    EXPECT_EQ(store.writeCount(), 1U);
    EXPECT_EQ(log_.lines().size(), 1U);
    // With the obstruction gone, the next change triggers a write that also carries "second",
    // which was set while writes failed.
    std::filesystem::remove_all(file());
    store.set("third", std::string("3"));
    store.flush();
    EXPECT_EQ(store.writeCount(), 2U);
    const FileSettingsStore reopened(file(), log_.log());
    EXPECT_TRUE(reopened.boolValue("first"));
    EXPECT_EQ(reopened.floatValue("second"), 2.0F);
    EXPECT_EQ(reopened.string("third"), "3");
}

// The last change before the store closes is on disk when the destructor returns.
TEST_F(FileSettingsStoreTest, ClosingWritesTheLastChange) {
    // Twenty rounds, each checking that the destructor alone put that round's value on disk.
    for (int round = 1; round <= 20; ++round) {
        {
            FileSettingsStore store(file(), log_.log());
            store.set("round", static_cast<float>(round));
        }
        EXPECT_EQ(FileSettingsStore(file(), log_.log()).floatValue("round"),
                  static_cast<float>(round));
    }
}

// A non-empty, absolute XDG_CONFIG_HOME wins; otherwise an absolute HOME gives HOME/.config; when
// neither can be used there is no path.
TEST(FileSettingsStorePath, FollowsXdgConfigHomeThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;  // nullptr: no path
    };
    const Case cases[] = {
        {"/x/config", "/home/u", "/x/config/fadewell/settings.json"},
        {nullptr, "/home/u", "/home/u/.config/fadewell/settings.json"},
        {"", "/home/u", "/home/u/.config/fadewell/settings.json"},
        {"relative/config", "/home/u", "/home/u/.config/fadewell/settings.json"},
        {"/x/config", nullptr, "/x/config/fadewell/settings.json"},
        {nullptr, nullptr, nullptr},
        {"", "relative", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        // The result can hold an error, whose text is printed when a path was expected.
        const auto path = FileSettingsStore::defaultPath(c.xdg, c.home);
        if (c.expected == nullptr) {
            EXPECT_FALSE(path);
        } else {
            ASSERT_TRUE(path) << path.error();
            EXPECT_EQ(path->string(), c.expected);
        }
    }
}

// A store that writes through its own thread still tells listeners about each change
// synchronously, on the thread that made the change.
TEST_F(FileSettingsStoreTest, ChangesAreToldOnTheWritingThreadWhileTheWriterSavesThem) {
    const auto path = file();
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::string> heard;
    {
        FileSettingsStore store(path, log_.log());
        // The subscription is held for the whole block, so the listener hears every change until
        // the store closes.
        const Subscription listening = store.subscribe([&](const SettingsChange& change) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            heard.push_back(change.key + (change.removed ? " removed" : " set"));
            // A listener may write too; its change is told after the one it hears.
            if (change.key == "a" && !change.removed) {
                store.set("b", 2.0F);
            }
        });
        // Only real changes are heard: the second set of "a" to the same true, removing "missing",
        // and a second -0.0 are silent. -0.0 after 0.0 counts because the bits differ, and "b set"
        // comes right after "a set" because the listener writes it. That gives seven entries.
        store.set("a", true);
        store.set("a", true);
        store.set("c", SettingsBlob{1, 2, 3});
        store.remove("a");
        store.remove("missing");
        store.set("c", SettingsBlob{1, 2, 4});
        store.set("zero", 0.0F);
        store.set("zero", -0.0F);
        store.set("zero", -0.0F);
        store.flush();
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"a set", "b set", "c set", "a removed", "c set",
                                               "zero set", "zero set"}));
    // The reopened file holds the final state: "a" removed, "b" written by the listener, and the
    // last blob of "c".
    FileSettingsStore reopened(path, log_.log());
    EXPECT_FALSE(reopened.contains("a"));
    EXPECT_EQ(reopened.floatValue("b"), 2.0F);
    EXPECT_EQ(reopened.data("c"), (SettingsBlob{1, 2, 4}));
}

}  // namespace
}  // namespace fadewell
