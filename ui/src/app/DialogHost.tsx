import { useRef, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import { useFocusTrap } from '../components/focusTrap';
import type { DialogQueue } from './dialogs';

/** Shows the queued in-page message box, if any. */
export function DialogHost({ dialogs }: { dialogs: DialogQueue }) {
  const { t } = useTranslation();
  const dialog = useSyncExternalStore(dialogs.subscribe, dialogs.current);
  const first = useRef<HTMLButtonElement>(null);
  const box = useRef<HTMLDivElement>(null);
  // Each box takes the keyboard until answered, then gives it back.
  useFocusTrap(!!dialog, [box], first, dialog?.id);

  if (!dialog) return null;
  const buttons: Array<[string, Parameters<typeof dialog.resolve>[0]]> =
    dialog.kind === 'ok'
      ? [[t('app.ok'), 'ok']]
      : dialog.kind === 'okCancel'
        ? [[t('app.ok'), 'ok'], [t('app.cancel'), 'cancel']]
        : [[t('app.yes'), 'Yes'], [t('app.no'), 'No']];
  const titleId = `dialog-title-${dialog.id}`;
  return (
    <div className="modal-backdrop dialog-backdrop">
      <div className="dialog" role="alertdialog" aria-modal="true" aria-labelledby={titleId} aria-describedby={`${titleId}-text`} ref={box}>
        <h2 id={titleId}>{dialog.title}</h2>
        <p id={`${titleId}-text`} className="dialog-message">{dialog.message}</p>
        <div className="dialog-buttons">
          {buttons.map(([label, answer], i) => (
            <button
              key={answer}
              ref={i === 0 ? first : undefined}
              type="button"
              className={i === 0 ? 'button-primary' : 'button-secondary'}
              onClick={() => dialog.resolve(answer)}
            >
              {label}
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}
