// Forced into every translation unit of the Qt-free libraries and the worker:
// any Qt header names these identifiers, so including one stops the build.
#pragma GCC poison QT_VERSION QT_BEGIN_NAMESPACE
