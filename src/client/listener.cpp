/*
 * Routes the mirror's reports through one pointer that is never null.
 */
#include "client/listener.h"

namespace {
MirrorListener nobody;
MirrorListener *listening = &nobody;
}  // namespace

MirrorListener &mirror_listener() { return *listening; }

// Null puts `nobody` back, so callers need no check.
void set_mirror_listener(MirrorListener *listener) { listening = listener ? listener : &nobody; }
