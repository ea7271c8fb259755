// A library that only the loader test loads: proof that KLibrary really opens a file.
extern "C" __attribute__((visibility("default"))) int kveskLibProbe()
{
    return 42;
}
