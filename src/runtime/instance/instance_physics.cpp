// instance_physics.cpp - making an instance's physics body from its object's shape and settings.
#include <cmath>
#include <cstdio>
#include <vector>

#include "runtime/support/error.h"
#include "runtime/instance/instance.h"

namespace {
// Turns an object's physics shape and settings into a fixture definition, scaled by the instance's
// image scale, and stores the body the world makes from it. Creation leaves the stored body
// untouched when the world, a service, the sprite or the physics settings are missing. Rebuilding
// drops the old body, then takes the same path.
void ShowNonFatal(const char* format, const char* name) {
    char text[1024];
    std::snprintf(text, sizeof text, format, name ? name : "");
    Error_Show(text, false);
}
}  // namespace

void CInstance::CreatePhysicsBody(IPhysicsWorld* world) {
    const InstanceServices& s = Instance_Services();
    if (!world || !object || !s.objects || !s.sprites || !s.sprites->Get(sprite_index)) return;
    const ObjectTraits traits = s.objects->Traits(object);
    ObjectPhysics phys;
    if (!traits.usesPhysics || !s.objects->Physics(object, &phys)) return;

    PhysicsFixtureDef def;
    std::vector<float> points;
    float offsetX = 0, offsetY = 0;
    const float p2m = world->PixelToMetre();
    if (phys.shapeKind == 0) {
        // A circle is its centre and a point on its rim; without both there is no shape to build.
        if (phys.pointCount < 2) {
            ShowNonFatal("Corrupt shape data for %s\n", traits.name);
            return;
        }
        float scale = ImageXScale();
        // A circle has one radius, so scales of 2 and 1 are reported and the body is built at
        // scale 1.
        if (std::fabs(ImageXScale() - ImageYScale()) >= 0.0001f) {
            ShowNonFatal("Image scale for physics object using circle collision should not vary across axes: %s\n",
                         traits.name);
            scale = 1.0f;
        }
        def.circle = true;
        def.radius = phys.points[2] * p2m * scale;
        // Offsets stay in pixels, unlike the radius: centre 16, 16 at scale 2 gives -32, -32.
        offsetX = -phys.points[0] * scale;
        offsetY = -phys.points[1] * scale;
    } else {
        // One negative scale mirrors the shape and flips its winding; taking four points as 3, 2,
        // 1, 0 restores it. Two negatives cancel out.
        const bool reverse = ImageXScale() * ImageYScale() < 0.0f;
        for (int32_t i = 0; i < phys.pointCount; ++i) {
            const int32_t k = reverse ? phys.pointCount - 1 - i : i;
            points.push_back(phys.points[2 * k] * p2m * ImageXScale());
            points.push_back(phys.points[2 * k + 1] * p2m * ImageYScale());
        }
        // Taken after the last push_back, which may move the storage; valid only until this method
        // returns.
        def.points = points.data();
        def.pointCount = phys.pointCount;
    }
    def.density = phys.density;
    def.restitution = phys.restitution;
    def.group = phys.group;
    def.linearDamping = phys.linearDamping;
    def.angularDamping = phys.angularDamping;
    def.friction = phys.friction;
    def.sensor = phys.sensor;
    def.awake = phys.awake;
    def.kinematic = phys.kinematic;
    SetPhysicsBody(world->CreateBody(def, this, offsetX, offsetY));
}

void CInstance::RebuildPhysicsBody(IPhysicsWorld* world) {
    if (CPhysicsObject* body = PhysicsBody(); body && world) world->DestroyBody(body);
    // Cleared here because CreatePhysicsBody can return early and would leave the old pointer in
    // place.
    SetPhysicsBody(nullptr);
    const InstanceServices& s = Instance_Services();
    if (object && s.objects && s.objects->Traits(object).usesPhysics) CreatePhysicsBody(world);
}
