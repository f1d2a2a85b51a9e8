import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { BrowserView } from '../features/browser/BrowserView';
import { ReportsView } from '../features/reports/ReportsView';
import { SetupMenu } from '../features/setup/SetupMenu';
import { copyOtherBets, type Spot } from '../features/setup/spot';
import { DialogHost } from './DialogHost';
import { useAppSelector } from './hooks';
import { selectLayout, useWindowSize } from './layout';
import { SetupMenuContext, useServices } from './serviceContext';
import { SpadeLoader } from './SpadeLoader';
import { TitleBar } from './TitleBar';
import './app.css';

function HeightNotice() {
  const { t } = useTranslation();
  return (
    <div className="height-notice">
      <div className="frosted-panel" role="alert">
        <svg viewBox="0 0 48 48" width="56" height="56" aria-hidden="true">
          <rect x="14" y="4" width="20" height="34" rx="3" fill="none" stroke="currentColor" strokeWidth="2.5" />
          <path d="M8 30a16 16 0 0 0 14 14l-3-4M40 18A16 16 0 0 0 26 4l3 4" fill="none" stroke="currentColor" strokeWidth="2.5" />
        </svg>
        <p>{t('app.heightTooSmall')}</p>
        <p>{t('app.rotateDevice')}</p>
      </div>
    </div>
  );
}

function BuildingOverlay() {
  const { t } = useTranslation();
  return (
    <div className="full-overlay" role="status" aria-label={t('app.loading')}>
      <SpadeLoader label={t('app.loading')} />
    </div>
  );
}

function SolutionFileOverlay({ activity }: { activity: 'saving' | 'opening' }) {
  const { t } = useTranslation();
  const label = activity === 'saving' ? t('solution.saving') : t('solution.opening');
  return (
    <div className="full-overlay" role="status" aria-label={label}>
      <SpadeLoader label={label} />
      <div className="update-progress">{label}</div>
    </div>
  );
}

function UpdateOverlay({ progress }: { progress: number }) {
  const { t } = useTranslation();
  return (
    <div className="full-overlay" role="status" aria-label={t('app.updating')}>
      <SpadeLoader label={t('app.updating')} />
      <div className="update-progress">{Math.round(progress)}%</div>
    </div>
  );
}

/**
 * The root view: fills the window, picks the layout on every resize, runs the
 * service's start once, and holds the set-up menu's working copy of the spot.
 */
export function App() {
  const { service, dialogs } = useServices();
  const { width, height } = useWindowSize();
  const layout = selectLayout(width, height);
  const storedSpot = useAppSelector((s) => s.solver.postFlopStartingParams);
  const buildingTree = useAppSelector((s) => s.solver.loadingEvents.buildingTree);
  const updateProgress = useAppSelector((s) => s.solver.updating.progress);
  const fileActivity = useAppSelector((s) => s.solver.loadingEvents.solutionFile);
  const [menuOpen, setMenuOpen] = useState(true);
  const [workingSpot, setWorkingSpot] = useState<Spot>(storedSpot);
  const titleBar = useRef<HTMLElement>(null);
  const reachable = useMemo(() => [titleBar], []);
  /** Set when the menu closes on a new tree: the keyboard then goes to the main button (Stop while solving). */
  const focusMainButton = useRef(false);

  const closeMenu = (built?: boolean) => {
    focusMainButton.current = !!built;
    setMenuOpen(false);
  };
  useEffect(() => {
    if (menuOpen || !focusMainButton.current) return;
    focusMainButton.current = false;
    document.querySelector<HTMLButtonElement>('.main-solve-button')?.focus();
  }, [menuOpen]);

  useEffect(() => {
    void service.start();
  }, [service]);

  /** A spot another screen opened the menu with (a report's flop), in place of the store's. */
  const [handedSpot, setHandedSpot] = useState<Spot | null>(null);
  // The working copy follows the store whenever the menu is (re)opened and when
  // start-up brings the host's spot; unbuilt edits are dropped on reopening.
  useEffect(() => {
    if (menuOpen) setWorkingSpot(handedSpot ?? storedSpot);
    else setHandedSpot(null);
  }, [menuOpen, storedSpot, handedSpot]);

  const setupMenuControl = useMemo(() => ({
    openSetupMenu: (spot?: Spot) => {
      setHandedSpot(spot ?? null);
      setMenuOpen(true);
    },
    closeSetupMenu: () => setMenuOpen(false),
  }), []);
  const reportsOpen = useAppSelector((s) => s.reports.visible);

  if (layout === 'notice') return <HeightNotice />;

  return (
    <SetupMenuContext.Provider value={setupMenuControl}>
      <div className={`app-root layout-${layout}`}>
        <TitleBar ref={titleBar} />
        <main className="app-main">
          {/* Behind the open set-up menu nothing can be reached by keyboard or pointer. */}
          <div className="browser-host" inert={menuOpen || reportsOpen}>
            <BrowserView layout={layout} windowHeight={height} onNew={() => setMenuOpen(true)} />
          </div>
          {reportsOpen && <ReportsView layout={layout} />}
          <SetupMenu
            open={menuOpen && !reportsOpen}
            layout={layout}
            spot={workingSpot}
            setSpot={setWorkingSpot}
            onClose={closeMenu}
            onCopyOtherBets={() => setWorkingSpot((s) => copyOtherBets(s))}
            alsoReachable={reachable}
          />
        </main>
        {buildingTree && <BuildingOverlay />}
        {fileActivity && <SolutionFileOverlay activity={fileActivity} />}
        {updateProgress !== 0 && <UpdateOverlay progress={updateProgress} />}
        <DialogHost dialogs={dialogs} />
      </div>
    </SetupMenuContext.Provider>
  );
}
