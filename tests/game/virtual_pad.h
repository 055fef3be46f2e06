// A virtual gamepad for the game's tests, through SDL's virtual joysticks.
#pragma once

#include <SDL.h>

#include <string>

// A virtual pad with SDL's standard layout and the mapping that says so.
class VirtualPad {
public:
    VirtualPad()
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = 15;
        desc.name = "Test Pad 2";
        m_device = SDL_JoystickAttachVirtualEx(&desc);
        // The text form of a GUID is 32 hex digits, so 33 leaves room for the NUL.
        char guid[33];
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(m_device), guid, sizeof guid);
        // SDL ties a mapping to a GUID, so the pad has to be attached before it can be mapped. The
        // indices match the description above: b0 to b14 are its 15 buttons and a0 to a5 its six
        // axes.
        SDL_GameControllerAddMapping((std::string(guid) +
                                      ",Test Pad 2,a:b0,b:b1,x:b2,y:b3,back:b4,guide:b5,start:b6,leftstick:b7,"
                                      "rightstick:b8,leftshoulder:b9,rightshoulder:b10,dpup:b11,dpdown:b12,"
                                      "dpleft:b13,dpright:b14,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
                                      "lefttrigger:a4,righttrigger:a5,")
                                         .c_str());
        m_joystick = SDL_JoystickOpen(m_device);
    }
    ~VirtualPad()
    {
        // The joystick is closed while its device still exists; only then is the device removed.
        SDL_JoystickClose(m_joystick);
        SDL_JoystickDetachVirtual(m_device);
    }
    bool ok() const { return m_device >= 0 && m_joystick != nullptr; }
    void Button(int button, bool down) { SDL_JoystickSetVirtualButton(m_joystick, button, down ? 1 : 0); }
    // Takes -1 to 1. The fraction is cut off: 1 gives 32767, 0.5 gives 16383 and -1 gives -32767.
    void Axis(int axis, double value) { SDL_JoystickSetVirtualAxis(m_joystick, axis, Sint16(value * 32767)); }

private:
    int m_device = -1;
    SDL_Joystick* m_joystick = nullptr;
};
