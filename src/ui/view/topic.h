// The topic line above the view: the current buffer's topic in its formats.
#pragma once

#include "ui/shell/globals.h"

void refresh_topic(const BufferLineItems &runs);
