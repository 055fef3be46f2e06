// The layer, element, tilemap, tile and text built-ins that scripts call (registered
// by CLayerManager::InitLayerFunctions). Their shared rules are layer_builtin_args.h.
#pragma once

#include "core/rvalue.h"

// The declarations below use these classes only through pointers, so naming them is enough, and a
// file that includes this header does not pull in the layer and element classes.
class CInstance;
class CLayer;
class CLayerElementBase;
class CLayerSpriteElement;

// The element of the kind that bears the layer's name, else the layer's last one of
// the kind; null when there is none.
CLayerElementBase* NamedOrLastElement(CLayer* layer, int32_t kind);
// A sprite element's image index; with a frames sequence on its sprite, also the
// sequence head position the index stands for.
void _SetLayerSpriteImageIndex(CLayerSpriteElement* element, float index);

// Each F_ function has this one signature, so they all fit a single function pointer type when
// they are registered. The answer goes out through result, not through a return value, and args is
// an array whose length is argc. A parameter added to one of them alone would stop it fitting that
// type.
void F_LayerGetId(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Depths need not be unique among layers, so in GML this lookup answers with an array of ids,
// while the lookup by name above answers with a single id.
void F_LayerGetIdAtDepth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerGetDepth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerGetType(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerGetAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerGetAllElements(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerGetName(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerDestroy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// In GML this empties the layer of its instances and keeps the layer, while F_LayerDestroy removes
// the layer as well. A caller that goes on using the layer id needs this one.
void F_LayerDestroyInstances(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerAddInstance(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerHasInstance(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerActivate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerDeactivate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerSetVisible(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerGetVisible(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The setters and getters of a layer value are separate built-ins throughout: the name without Get
// takes the new value as an argument, the one with Get reads it back. A change to how a value is
// stored has to reach both halves of the pair.
void F_LayerX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerGetX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerGetY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerHspeed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerVspeed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerGetHspeed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerGetVspeed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerGetFlexpanelNode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// In GML the begin and end scripts run around the drawing of the layer, so whatever draw state the
// first one sets is normally put back by the second.
void F_LayerScriptBegin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerScriptEnd(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerShader(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerGetScriptBegin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerGetScriptEnd(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerGetShader(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// In GML the target room is a setting that outlasts the call: later layer calls work on that room
// instead of the running one until F_LayerResetTargetRoom is called. Code that sets it has to
// reset it, or unrelated layer calls that follow reach the wrong room.
void F_LayerSetTargetRoom(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerGetTargetRoom(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerResetTargetRoom(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerDepth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// In GML the forced depth is one setting for the drawing of all layers, not a value of a single
// layer, which separates it from F_LayerDepth above.
void F_LayerForceDrawDepth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerIsDrawDepthForced(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerGetForcedDepth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// From here on the GML calls take an element id where the ones above take a layer. The two are
// numbered separately, so a layer id passed here can name an unrelated element.
void F_LayerGetElementLayer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerGetElementType(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerElementMove(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerBackgroundGetID(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerBackgroundExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerBackgroundCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerBackgroundDestroy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerBackgroundVisible(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerBackgroundHtiled(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerBackgroundVtiled(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerBackgroundStretch(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerBackgroundXscale(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerBackgroundYscale(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerBackgroundAlpha(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// In GML this is the animation speed of the background's image. The movement of a background comes
// from its layer, through F_LayerHspeed and F_LayerVspeed.
void F_LayerBackgroundSpeed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerBackgroundBlend(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// In GML Index picks the image within the sprite, and the Sprite call after it picks the sprite
// itself. The same split holds for their getters.
void F_LayerBackgroundIndex(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerBackgroundSprite(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerBackgroundGetVisible(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerBackgroundGetHtiled(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerBackgroundGetVtiled(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerBackgroundGetStretch(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerBackgroundGetXscale(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerBackgroundGetYscale(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerBackgroundGetAlpha(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerBackgroundGetIndex(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerBackgroundGetSpeed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerBackgroundGetBlend(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerBackgroundGetSprite(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerSpriteGetID(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerSpriteExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerSpriteCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerSpriteDestroy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Sets the image index, not the sprite: in GML the sprite of the element is replaced through
// F_LayerSpriteChange below. The getters are named differently, F_LayerSpriteGetIndex for the
// image and F_LayerSpriteGetSprite for the sprite.
void F_LayerSpriteIndex(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerSpriteChange(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerSpriteBlend(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerSpriteSpeed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerSpriteXScale(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerSpriteYScale(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerSpriteAngle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerSpriteAlpha(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// In GML the position of a sprite element is relative to its layer, so moving the layer shifts the
// element on screen and leaves this value as it was.
void F_LayerSpriteX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerSpriteY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerSpriteGetSprite(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerSpriteGetBlend(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerSpriteGetIndex(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerSpriteGetSpeed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerSpriteGetXScale(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerSpriteGetYScale(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerSpriteGetAngle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerSpriteGetAlpha(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerSpriteGetX(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_LayerSpriteGetY(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
