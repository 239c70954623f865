// The OpenGL test device is shared with the platform tests: build its one
// definition into this program as well.
#include "platform_gl/gl_fixture.cpp"
