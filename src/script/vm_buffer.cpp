// The bytecode buffer of a code entry. Its code usually lies inside the loaded game
// data, which belongs to the file and is never freed here.
#include "script/vm_buffer.h"

#include "core/memory_manager.h"
#include "runner/game_load.h"

VMBuffer::~VMBuffer()
{
    if (m_pBuffer != nullptr && !MemoryInWad(m_pBuffer)) MemoryManager::Free(m_pBuffer);
}
