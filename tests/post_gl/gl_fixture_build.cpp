// The device fixture of the platform tests, built into this program too.
#include "platform_gl/gl_fixture.cpp"
