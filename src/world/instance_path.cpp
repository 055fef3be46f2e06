// CInstance's path following: starting a path and one step along it. The path
// state itself (index, position, the clamp to 0..1) is the core's (instance_motion.cpp);
// following needs the path's shape, which is this library's.
#include <cmath>

#include "core/float_maths.h"
#include "core/instance.h"
#include "world/path.h"

void CInstance::Assign_Path(int path, float speed, float scale, float orientation, bool relative, int endAction)
{
    InstancePathData* data = PathData();
    data->i_pathindex = path;
    if (path < 0) return;
    CPath* p = Path_Data(path);
    if (p == nullptr || !(p->GetPathLength() > 0.0f)) {
        data->i_pathindex = -1;
        return;
    }
    const float start = speed < 0.0f ? 1.0f : 0.0f;
    data->i_pathposition = start;
    data->i_pathpositionprevious = start;
    data->i_pathspeed = speed;
    data->i_pathscale = scale;
    if (scale < 0.0f) {
        data->i_pathindex = -1;
        return;
    }
    data->i_pathorientation = orientation;
    data->i_pathend = endAction;
    if (relative) {
        data->i_pathxstart = i_x;
        data->i_pathystart = i_y;
    } else {
        SetPosition(p->XPosition(start), p->YPosition(start));
        data->i_pathxstart = p->XPosition(0.0f);
        data->i_pathystart = p->YPosition(0.0f);
    }
}

bool CInstance::Adapt_Path()
{
    InstancePathData* data = pPath;
    if (data == nullptr) return false;
    CPath* p = Path_Data(data->i_pathindex);
    if (p == nullptr) return false;
    const float length = p->GetPathLength();
    if (!(length > 0.0f)) return false;

    const float o = Radians(data->i_pathorientation);
    const float co = std::cos(o), so = std::sin(o);
    float px, py, factor;
    p->GetPosition(data->i_pathposition, px, py, factor);

    // A zero scale with a zero factor or a zero speed gives 0 / 0 or infinity x 0: no
    // advance, where NaN clamped would send the position to 0 (and report an end there).
    float step = factor / (100.0f * data->i_pathscale) * data->i_pathspeed / length;
    if (std::isnan(step)) step = 0.0f;
    SetPathPosition(data->i_pathposition + step);   // clamped to 0..1

    bool reachedEnd = false;
    const float position = data->i_pathposition;
    const float speed = data->i_pathspeed;
    if (position == 0.0f || position == 1.0f) {
        reachedEnd = speed != 0.0f;
        const bool atStart = position == 0.0f && speed < 0.0f;
        const bool atEnd = position == 1.0f && speed > 0.0f;
        switch (data->i_pathend) {
        case 0:
            if (atStart || atEnd) data->i_pathindex = -1;
            break;
        case 1:
            if (atStart) data->i_pathposition = 1.0f;
            else if (atEnd) data->i_pathposition = 0.0f;
            break;
        case 2:
            if (atStart || atEnd) {
                const float dx = p->XPosition(1.0f) - p->XPosition(0.0f);
                const float dy = p->YPosition(1.0f) - p->YPosition(0.0f);
                const float ex = data->i_pathscale * (dx * co + dy * so);
                const float ey = data->i_pathscale * (dy * co - dx * so);
                if (atStart) {
                    data->i_pathxstart -= ex;
                    data->i_pathystart -= ey;
                    data->i_pathposition = 1.0f;
                } else {
                    data->i_pathxstart += ex;
                    data->i_pathystart += ey;
                    data->i_pathposition = 0.0f;
                }
            }
            break;
        case 3:
            if (atStart) data->i_pathspeed = std::fabs(speed);
            else if (atEnd) data->i_pathspeed = -speed;
            break;
        default:
            data->i_pathindex = -1;
            data->i_pathposition = 1.0f;
            break;
        }
    }

    p->GetPosition(data->i_pathposition, px, py, factor);
    px -= p->XPosition(0.0f);
    py -= p->YPosition(0.0f);
    const float x = data->i_pathxstart + data->i_pathscale * (px * co + py * so);
    const float y = data->i_pathystart + data->i_pathscale * (py * co - px * so);

    // The direction of travel stays readable while the path, not the speed, moves it.
    SetHspeed(x - i_x);
    SetVspeed(y - i_y);
    SetSpeed(0.0f);
    SetPosition(x, y);
    return reachedEnd;
}
