// The yardstick for buffer switches: the text and formats that the buffer view shows for a buffer,
// written as one RTF document, to be streamed into the same control with EM_STREAMIN.
#pragma once

#include <string>

#include "ui/shell/globals.h"

// `base` is the control's default character format; its height and character set go into every
// element, which the view's own element formats leave to the control.
std::string rtf_document(const Buffer &buffer, const CHARFORMAT2W &base);
