#include "module/CallForm.h"

#include "forms/JhThSpFX.h"
#include "app/PluginContext.h"
#include "app/Startup.h"
#include "db/DatabaseWorker.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <memory>
#include <stdexcept>

QWidget *OpenAnalysisWindow(TApplication *HostApplication, void (*DestroyNotify)(), TGrantCtrl Grant, int32_t)
{
    // The call holds the grant's text for its length, as the host's runtime would.
    const RcText callReference = RcText::retain(Grant.text);
    ConnectForNewWindow();

    setApplication(HostApplication);
    setPendingDestroyNotify(DestroyNotify);

    QMdiArea *frame = HostApplication ? HostApplication->mdiArea() : nullptr;
    if (!frame)
        throw std::runtime_error("Cannot create form. No MDI forms are currently active");

    auto form = std::make_unique<TfrmJhThSpFX>();
    form->setGrant(Grant);
    QMdiSubWindow *subWindow = frame->addSubWindow(form.get());
    subWindow->setAttribute(Qt::WA_DeleteOnClose);
    TfrmJhThSpFX *window = form.release();
    subWindow->showMaximized();
    return window;
}

void RestoreOldApplication()
{
    // A host hands its application object back before it goes: no query of the library may
    // still be running towards it then.
    if (Application() != OldApplication())
        DatabaseWorker::stopAll(LibraryThreadsWaitMs);
    setApplication(OldApplication());
}
