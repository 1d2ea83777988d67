// The precompiled header of the editor's page views: the shared set and the
// project headers most of their units include.
#pragma once

#include "tavora_pch.h"

#include "document/uOKWset.h"
#include "editor/uOKWbox.h"
#include "editor/widgets/uOKWpage.h"
#include "editor/widgets/uOKWvisu.h"
