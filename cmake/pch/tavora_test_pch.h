// The test programs' shared headers: the libraries' set plus the test
// frameworks, which weigh more than most test files themselves.
#pragma once

#include "tavora_pch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#if __has_include(<QTest>)
#include <QTemporaryDir>
#include <QTest>
#endif
