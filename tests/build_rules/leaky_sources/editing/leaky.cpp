// Must be found by check_core_includes.cmake: it compiles beside src/ui/, since a quoted include
// is looked up next to the including file first, yet reaches past the core's include root.
#include "../ui/tool.h"
