// The stub never lets an exception escape, so the C++ runtime's verbose terminate handler,
// which pulls in a 45 KB symbol demangler, is replaced by a plain abort.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
