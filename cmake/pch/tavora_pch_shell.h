// The precompiled header of the main window's library: the shared set and the
// project headers most of its units include.
#pragma once

#include "tavora_pch.h"

#include "document/uOKWset.h"
#include "editor/uOKWbox.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "shell/uMainForm.h"
