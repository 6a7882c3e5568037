// TEMPORARY until the stored formats are native.
#pragma once
#include "ui/view/richtext.h"
