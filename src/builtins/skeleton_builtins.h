// The skeleton animation built-ins (skeleton_*, draw_skeleton*, and the skeleton
// blend-mode switches), registered with the graphics rows.
#pragma once

void InitSkeletonFunctions();
