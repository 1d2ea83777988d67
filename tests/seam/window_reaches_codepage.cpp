// Built as window code: the code-page converters must not be reachable.
#include "foundation/CodePage.h"

int main() { return tavora::ToUnicode("x", 1250).size() == 1 ? 0 : 1; }
