// Version strings, the extension test and the light bookkeeping: no context needed.
#include <gtest/gtest.h>

#include <string>

#include "gfx/gl_device.h"

// Parsing writes to two globals and not to a result object, so the string cases and the checks
// after them share state. A refused string must leave both globals as they were; an accepted one
// replaces both.
TEST(GLVersion, TheFirstTwoNumbersAreTheVersion)
{
    struct Case {
        const char* text;
        bool parsed;
        int major, minor;
    };
    const Case cases[] = {
        {"4.1 Metal - 76.3", true, 4, 1},
        {"2.1 NVIDIA-10.4", true, 2, 1},
        {"4.5 (Compatibility Profile) Mesa 23.2.1", true, 4, 5},
        {"OpenGL ES 2.0", true, 2, 0},
        {"version 3", false, 7, 7},                                     // one number: left as it was
        {"OpenGL ES-CM 1.1", true, 1, 1},
        {"", false, 7, 7},
        {"99999999999999999999.3", true, 9999999, 3},           // no overflow on a silly driver string
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // None of the accepted strings gives a 7, so a 7 still there afterwards shows that the
        // parser wrote nothing.
        g_GLVersionMajor = g_GLVersionMinor = 7;
        EXPECT_EQ(ParseVersionString(c.text), c.parsed);
        EXPECT_EQ(g_GLVersionMajor, c.major);
        EXPECT_EQ(g_GLVersionMinor, c.minor);
    }
    // CheckGLVersion compares against the globals, set by hand here to 2.1. The major number
    // decides first: 1.9 passes although its minor 9 is above 1, while 2.2 fails on the minor
    // alone.
    g_GLVersionMajor = 2;
    g_GLVersionMinor = 1;
    EXPECT_TRUE(CheckGLVersion(2, 0));
    EXPECT_TRUE(CheckGLVersion(1, 9));
    EXPECT_FALSE(CheckGLVersion(3, 0));
    EXPECT_FALSE(CheckGLVersion(2, 2));
}

TEST(GLExtensions, ANameCountsOnlyWhenNothingOfANameFollowsIt)
{
    // Two entries begin with the name asked for, one going on with an underscore and one with a
    // digit, so a plain substring search would wrongly find it.
    const char* list = "GL_EXT_packed_depth_stencil_x GL_EXT_packed_depth_stencil2 GL_ARB_texture_float";
    EXPECT_FALSE(HasExtension(list, "GL_EXT_packed_depth_stencil"));
    EXPECT_TRUE(HasExtension(list, "GL_ARB_texture_float"));
    EXPECT_FALSE(HasExtension("X_GL_OES_depth24 GL_A", "GL_OES_depth24"));   // a longer name ending in it
    // The first hit lies inside a longer name, so the search has to carry on to the second, whole
    // one.
    EXPECT_TRUE(HasExtension("X_GL_OES_depth24 GL_OES_depth24", "GL_OES_depth24"));
    EXPECT_TRUE(HasExtension("GL_A_b GL_A GL_C", "GL_A"));
    EXPECT_FALSE(HasExtension(nullptr, "GL_A"));
    // A substring search finds the empty name in any list, so it needs its own refusal.
    EXPECT_FALSE(HasExtension("GL_A", ""));
}

TEST(Lights, EnablingCountsTheEnabledLightsByType)
{
    GR_3D_Light_Define_Direction(0, 0, 0, 1, 0xFFFFFF);
    GR_3D_Light_Define_Point(5, 1, 2, 3, 0.0f, 0x0000FF);
    // A range of 0 is stored as 0.001, so the stored range is not zero.
    EXPECT_FLOAT_EQ(g_LightRange[5], 0.001f);
    EXPECT_FLOAT_EQ(g_LightPos[5][3], 1.0f);
    GR_3D_Light_Enable(0, false);
    GR_3D_Light_Enable(5, true);
    EXPECT_EQ(g_HighestUsedLight, 5);
    EXPECT_EQ(g_NumUsedDirectionalLights, 0);
    EXPECT_EQ(g_NumUsedPointLights, 1);
    EXPECT_EQ(g_MaxUsedLights, 1);
    GR_3D_Light_Enable(8, true);                                        // light 8 is light 0
    EXPECT_EQ(g_NumUsedDirectionalLights, 1);
    GR_3D_Light_Enable(5, false);
    GR_3D_Light_Enable(0, false);
    // With no light enabled the highest index falls back to 0, the same value as when light 0
    // alone is on. Only the counts tell the two apart.
    EXPECT_EQ(g_HighestUsedLight, 0);
    EXPECT_EQ(g_MaxUsedLights, 0);
}

// The version is judged before the extensions: the ES 2.0 case lacks both a high enough version
// and an accepted framebuffer extension, and the version is what gets named.
TEST(GLRequirements, TheFirstThingMissingIsNamed)
{
    struct Case {
        const char* version;
        const char* extensions;
        const char* missing;                      // null: nothing
    };
    const Case cases[] = {
        {"4.5 (Compatibility Profile) Mesa 22.3.6", "", nullptr},          // framebuffers are core from 3.0
        {"3.0 Mesa", nullptr, nullptr},
        {"2.1 Mesa 22.3.6", "GL_ARB_texture_float GL_EXT_framebuffer_object", nullptr},
        {"2.1 NVIDIA-10.4", "GL_ARB_framebuffer_object", nullptr},
        {"2.1 Mesa", "GL_ARB_texture_float GL_EXT_framebuffer_object_x", "GL_EXT_framebuffer_object"},
        {"2.1 Mesa", "GL_EXT_framebuffer_blit", "GL_EXT_framebuffer_object"},
        {"2.1 Mesa", nullptr, "GL_EXT_framebuffer_object"},
        {"2.0 Mesa", "GL_EXT_framebuffer_object", "OpenGL 2.1"},           // no GLSL 1.20
        {"1.4", "GL_EXT_framebuffer_object", "OpenGL 2.1"},
        {"OpenGL ES 2.0", "GL_OES_framebuffer_object", "OpenGL 2.1"},
        {"version 3", "GL_EXT_framebuffer_object", "OpenGL 2.1"},           // no version to trust
        {nullptr, "GL_EXT_framebuffer_object", "OpenGL 2.1"},
    };
    for (const Case& c : cases) {
        // A std::string cannot be built from a null pointer, so null inputs are printed as a word.
        SCOPED_TRACE(std::string(c.version ? c.version : "(null)") + " / " + (c.extensions ? c.extensions : "(null)"));
        const char* missing = MissingGLRequirement(c.version, c.extensions);
        // Null is compared as a pointer; names are compared by their characters, since equal
        // literals need not share an address.
        if (c.missing == nullptr) EXPECT_EQ(missing, nullptr);
        else EXPECT_STREQ(missing, c.missing);
    }
}
