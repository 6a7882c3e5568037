/*
 * Defines the shared `g`, whose handles start null, so early error boxes have no owner.
 */
#include "ui/shell/globals.h"

Globals g;
