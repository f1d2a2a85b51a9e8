import { createContext, useContext } from 'react';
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

/** Lets other screens open the set-up menu (the "New" button). */
export const SetupMenuContext = createContext<{ openSetupMenu(): void }>({ openSetupMenu: () => undefined });
export const useSetupMenu = () => useContext(SetupMenuContext);
