/*
 * Gives the program-wide variables their defaults, which stand until start-up code overwrites
 * them; all four run modes begin off.
 */
#include "foundation/u3Const.h"

namespace tavora {

std::uint32_t ProgramVersionNumber = 0;
int TextCursorId = 9;
int LinkCursorId = 2;
int MetricCharWidth = 10;
int MetricEditHeight = 21;
int MetricListItemHeight = 16;
int MetricListWidth = 170;
int MetricComboHeight = 21;
bool SetupRun = false;
bool UninstallRun = false;
bool HelpRun = false;
bool InstallRun = false;

}  // namespace tavora
