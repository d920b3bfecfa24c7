#include "scanner/FrameSource.h"

void IFrameSource::RequestPermissions(const QStringList &APermissions, const TPermissionResult &AResult,
                                      const TPermissionRationale &)
{
    // No permission model on this platform: every permission is granted at once, no rationale.
    if (AResult)
        AResult(APermissions, TGrantResults(std::size_t(APermissions.size()), true));
}
