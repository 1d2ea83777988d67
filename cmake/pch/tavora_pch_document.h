// The precompiled header of the libraries from the document layer up (document,
// editor, convert, dialogs, publish) and of the programs built like them (the
// fuzz targets, the sanitized tests): the shared set and the project headers
// most of their units include.
#pragma once

#include "tavora_pch.h"

#include "document/uOKWset.h"
#include "document/uOKWundo.h"
#include "foundation/u3Const.h"
