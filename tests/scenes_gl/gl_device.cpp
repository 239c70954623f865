// The OpenGL device fixture of the platform tests, built into this program
// as well.
#include "platform_gl/gl_fixture.cpp"
