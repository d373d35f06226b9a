#pragma once

#include <string>

#include "plugins/AaxFolders.h"
#include "plugins/ArrangerDialogs.h"
#include "plugins/PluginInventory.h"
#include "support/Log.h"
#include "support/Result.h"

namespace fadewell {

// Moves the AAX bundles of unavailable plug-ins out of Pro Tools' plug-in folder into the unused
// folder ("Arrange"), or brings them back ("Put All Back"), and drops duplicate unused copies.
// Runs on the main thread, synchronously, with modal questions before it changes anything, and
// only from a finished scan that nothing has been arranged from yet.
class AAXArranger final {
  public:
    AAXArranger(PluginInventory& inventory, ArrangerDialogs& dialogs, const Log& log,
                AaxFolders folders = {});

    // `arrange`: true for "Arrange", false for "Put All Back". Refused, touching nothing, unless
    // the inventory allows an arrangement now; the user cancelling a question is no refusal:
    // false, nothing changed. True once the plug-ins were arranged.
    Result<bool> arrangeAAXPlugins(bool arrange);

  private:
    Result<bool> askAndArrange(bool arrange);
    bool prepareUnusedFolder();
    void arrangePlugin(const std::string& key, const PluginJSON& plugin, bool arrange);
    bool deleteUnusedCopy(const std::string& name, const std::string& unusedPath);
    bool move(const std::string& name, const std::string& from, const std::string& to,
              bool toUnused);

    PluginInventory& inventory_;
    ArrangerDialogs& dialogs_;
    const Log& log_;
    AaxFolders folders_;
};

}  // namespace fadewell
