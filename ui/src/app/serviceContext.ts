import { createContext, useContext } from 'react';
import type { Spot } from '../features/setup/spot';
import type { DialogQueue } from './dialogs';
import type { KestruneService } from './service';

export interface AppServices {
  service: KestruneService;
  dialogs: DialogQueue;
}

export const ServiceContext = createContext<AppServices | null>(null);

export function useServices(): AppServices {
  const s = useContext(ServiceContext);
  if (!s) throw new Error('useServices needs a ServiceContext provider');
  return s;
}

export const useService = () => useServices().service;

/**
 * Lets other screens open the set-up menu (the "New" button), with a spot of their own to edit
 * (a report's flop), and close it once they have put a tree in the browser (a report's saved
 * solution).
 */
export const SetupMenuContext = createContext<{ openSetupMenu(spot?: Spot): void; closeSetupMenu(): void }>({
  openSetupMenu: () => undefined,
  closeSetupMenu: () => undefined,
});
export const useSetupMenu = () => useContext(SetupMenuContext);
