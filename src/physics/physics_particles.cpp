// physics_particles.cpp - the script-facing operations on a world's particle fluid.
#include "physics/physics_particles.h"

#include <box2d/b2_shape.h>

#include "physics/particles/particle_system.h"
#include "physics/physics_world.h"

CPhysicsParticles::CPhysicsParticles(CPhysicsWorld* w) : world(w), system(std::make_unique<ParticleSystem>(w->World())) {}
CPhysicsParticles::~CPhysicsParticles() = default;

int32_t CPhysicsParticles::CreateParticle(uint32_t, float, float, float, float, int32_t, float, int32_t) { return -1; }
void CPhysicsParticles::DestroyParticle(int32_t) {}
void CPhysicsParticles::DestroyParticlesInBox(float, float, float, float) {}
void CPhysicsParticles::DestroyParticlesInCircle(float, float, float) {}
void CPhysicsParticles::DestroyParticlesInPolygon(const float*, int32_t) {}
void CPhysicsParticles::SetParticleFlags(int32_t, uint32_t) {}
void CPhysicsParticles::SetCategoryFlags(int32_t, uint32_t) {}
void CPhysicsParticles::BeginGroup(uint32_t, uint32_t, float, float, float, float, float, float, int32_t, float, float,
                                   int32_t) {}
void CPhysicsParticles::SetGroupCircle(float) {}
void CPhysicsParticles::SetGroupBox(float, float) {}
void CPhysicsParticles::SetGroupPolygon() {}
void CPhysicsParticles::AddGroupPoint(float, float) {}
int32_t CPhysicsParticles::EndGroup() { return 0; }
void CPhysicsParticles::JoinGroups(int32_t, int32_t) {}
void CPhysicsParticles::DeleteGroup(int32_t) {}
int32_t CPhysicsParticles::GetGroupParticleCount(int32_t) const { return 0; }
float CPhysicsParticles::GetGroupMass(int32_t) const { return 0; }
float CPhysicsParticles::GetGroupInertia(int32_t) const { return 0; }
float CPhysicsParticles::GetGroupCentreX(int32_t) const { return 0; }
float CPhysicsParticles::GetGroupCentreY(int32_t) const { return 0; }
float CPhysicsParticles::GetGroupVelocityX(int32_t) const { return 0; }
float CPhysicsParticles::GetGroupVelocityY(int32_t) const { return 0; }
float CPhysicsParticles::GetGroupAngularVelocity(int32_t) const { return 0; }
float CPhysicsParticles::GetGroupX(int32_t) const { return 0; }
float CPhysicsParticles::GetGroupY(int32_t) const { return 0; }
float CPhysicsParticles::GetGroupAngle(int32_t) const { return 0; }
uint32_t CPhysicsParticles::GetGroupFlags(int32_t) const { return 0; }
void CPhysicsParticles::SetGroupFlags(int32_t, uint32_t) {}
void CPhysicsParticles::WriteParticleData(IBuffer*, uint32_t, int32_t, int32_t) {}
void CPhysicsParticles::WriteAllParticleData(IBuffer*, uint32_t) {}
void CPhysicsParticles::WriteGroupParticleData(int32_t, IBuffer*, uint32_t) {}
void CPhysicsParticles::WriteOneParticleData(int32_t, IBuffer*, uint32_t) {}
void CPhysicsParticles::DrawParticleSprites(uint32_t, int32_t, CSprite*, int32_t) {}
void CPhysicsParticles::DrawParticleSpritesExt(uint32_t, int32_t, CSprite*, int32_t, float, float, float, int32_t, float) {}
int32_t CPhysicsParticles::GetParticleCount() const { return 0; }
int32_t CPhysicsParticles::GetMaxParticleCount() const { return 0; }
void CPhysicsParticles::SetMaxParticleCount(int32_t) {}
float CPhysicsParticles::GetRadius() const { return 0; }
void CPhysicsParticles::SetRadius(float) {}
float CPhysicsParticles::GetDensity() const { return 0; }
void CPhysicsParticles::SetDensity(float) {}
float CPhysicsParticles::GetDamping() const { return 0; }
void CPhysicsParticles::SetDamping(float) {}
float CPhysicsParticles::GetGravityScale() const { return 0; }
void CPhysicsParticles::SetGravityScale(float) {}
void CPhysicsParticles::Step(float) {}
ParticleGroup* CPhysicsParticles::GroupAt(int32_t) const { return nullptr; }
