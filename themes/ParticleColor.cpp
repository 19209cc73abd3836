/*
 * Copies the system's particles into a buffer, overwrites their start colour and writes them back;
 * without a system, a reactor or an image to read, the particles stay as they are.
 */
#include "themes/ParticleColor.h"

#include <span>

#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"

void ParticleColor::lateUpdate() {
    auto* system = m_System.get();
    auto* sync = SyncColor.get();
    if (!system || !sync) return;
    // The colour the reactor shows: its object's image, or its raw image when it has no image.
    const eng::GameObject* o = sync->gameObject();
    if (auto* img = o->getComponent<eng::Image>())
        lastColor = img->color;
    else if (auto* raw = o->getComponent<eng::RawImage>())
        lastColor = raw->color;
    else
        return;
    const auto capacity = static_cast<std::size_t>(std::max(0, system->main.maxParticles));
    // The buffer grows but never shrinks, so its storage is reused from frame to frame.
    if (m_Particles.size() < capacity) m_Particles.resize(capacity);
    const int n = system->getParticles(m_Particles);
    const eng::Color32 c = eng::Color32::from(lastColor);
    // Entries from n on may be left over from earlier frames, so neither the loop nor the
    // write-back touches them.
    for (int i = 0; i < n; ++i) m_Particles[static_cast<std::size_t>(i)].startColor = c;
    system->setParticles(std::span<const eng::Particle>(m_Particles.data(), static_cast<std::size_t>(n)));
}
