// Built as window code: the converters of named character sets must not be
// reachable either.
#include "foundation/TextConvert.h"

int main() { return tavora::FromLatin1Charset("x").size() == 1 ? 0 : 1; }
