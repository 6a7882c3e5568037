/*
 * Defines the single `g` whose window handles and metrics the interface shares.
 */
#include "ui/globals.h"

Globals g;
