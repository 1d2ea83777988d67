// The precompiled header of the windows of convert, dialogs and publish: the
// shared set and the project headers most of their units include.
#pragma once

#include "tavora_pch.h"

#include "document/uOKWset.h"
#include "editor/uOKWbox.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/controls/KeptDialog.h"
