// Nothing of its own: this unit only gives the test programs' shared
// precompiled header a target to be built by (cmake/TavoraBuild.cmake).
