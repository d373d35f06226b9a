/*
 * Opens an X connection only long enough to check that the display answers and whether its default
 * screen has a compositing manager.
 */
#include "platform/linux/X11DisplayProbe.h"

#include <X11/Xlib.h>

namespace fadewell {

X11DisplayFacts probeX11Display(const std::optional<std::string>& displayName) {
    X11DisplayFacts facts;
    Display* display = XOpenDisplay(displayName ? displayName->c_str() : nullptr);
    if (display == nullptr)
        return facts;
    facts.reachable = true;
    // A compositing manager owns the selection _NET_WM_CM_S<screen>.
    const std::string selection = "_NET_WM_CM_S" + std::to_string(XDefaultScreen(display));
    const Atom atom = XInternAtom(display, selection.c_str(), False);
    // False both when the atom cannot be interned and when nobody owns the selection.
    facts.compositor = atom != None && XGetSelectionOwner(display, atom) != None;
    XCloseDisplay(display);
    return facts;
}

}  // namespace fadewell
