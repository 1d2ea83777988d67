// The test programs' shared headers: the libraries' set, the test frameworks,
// which weigh more than most test files themselves, and the project's headers
// that most test files include (the document, the text box, the page views,
// the main window: half a second of parsing each time otherwise). One header
// serves every test program, so it holds them all; a test of a lower layer
// sees their declarations but still links only what its folder names.
#pragma once

#include "tavora_pch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#if __has_include(<QTest>)
#include <QTemporaryDir>
#include <QTest>
#endif

#include "document/uOKWset.h"
#include "document/uOKWundo.h"
#include "editor/uOKWbox.h"
#include "editor/widgets/uOKWboxView.h"
#include "editor/widgets/uOKWframeSet.h"
#include "editor/widgets/uOKWpage.h"
#include "foundation/u3Const.h"
#include "platform/Clock.h"
#include "shell/uMainForm.h"
