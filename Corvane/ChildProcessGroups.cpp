/*
 * Counts runs in flight; `drained` needs both a closed set and a count of zero.
 */
#include "ChildProcessGroups.h"

void ChildProcessGroups::enter()
{
    ++m_running;
}

void ChildProcessGroups::leave()
{
    if (--m_running == 0 && !m_open)
        emit drained();
}

void ChildProcessGroups::close()
{
    if (!m_open)
        return;
    m_open = false;
    emit closing();
    if (m_running == 0)
        emit drained();
}
