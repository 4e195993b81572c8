// planting_control DLL...: the control for the planting test, a program without the search
// restriction. Loads each named DLL by its bare name, as a program that trusts the default
// search would, and prints where each came from (or that it refused to load).
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        HMODULE module = LoadLibraryA(argv[i]);
        char path[MAX_PATH] = {};
        if (module) GetModuleFileNameA(module, path, MAX_PATH);
        std::printf("%s: %s\n", argv[i], module ? path : "not loaded");
    }
    return 0;
}
