// The stub's code is built without exceptions and checks its own failures, so nothing may
// ever be thrown. These definitions take the place of the C++ runtime's throwing ones; left
// to the runtime, they would link its unwinder, exception classes, demangler and thread
// library, more than a third of the stub. Running out of memory, the one failure left to
// them, ends the process as an uncaught exception would have.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

namespace {

[[noreturn]] void stop() { std::abort(); }

void* allocate(std::size_t size) {
    void* p = std::malloc(size != 0 ? size : 1);
    if (p == nullptr) stop();
    return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace std {
void __throw_bad_alloc() { stop(); }
void __throw_bad_array_new_length() { stop(); }
void __throw_length_error(const char*) { stop(); }
void __throw_logic_error(const char*) { stop(); }
void __throw_out_of_range(const char*) { stop(); }
void __throw_out_of_range_fmt(const char*, ...) { stop(); }
void __throw_invalid_argument(const char*) { stop(); }
void __throw_bad_function_call() { stop(); }
}  // namespace std

// The runtime's own copies of the string classes are built with exception handlers; these
// are built without, and the linker takes them first.
template class std::basic_string<char>;
template class std::basic_string<wchar_t>;

namespace __gnu_cxx {
void __verbose_terminate_handler() { stop(); }
}  // namespace __gnu_cxx
