#pragma once

// Interfaces between the data-access layers and the programs that host them.

#include <QString>

// A container manager: told when an archive container becomes, or stops being, the source of a cache.
class IGenericGestiuneContainere
{
public:
    virtual ~IGenericGestiuneContainere() = default;
    virtual void ContainerOpened(const QString &ContainerName) = 0;
    virtual void ContainerClosed(const QString &ContainerName) = 0;
    // Reported by hosts that change a container's content; the folder cache does not call it.
    virtual void ContainerModified(const QString &ContainerName) = 0;
};
