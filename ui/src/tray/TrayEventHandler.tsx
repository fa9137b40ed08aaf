import { useRouter } from "expo-router";
import { useEffect } from "react";

import { useRootStore } from "@/stores/RootStoreContext";

import { TrayController } from "./TrayController";

/** Keeps the native tray in step with the page while mounted; renders nothing. */
export function TrayEventHandler() {
  const root = useRootStore();
  const router = useRouter();

  useEffect(() => {
    const controller = new TrayController({
      vpn: root.vpn,
      i18n: root.i18n,
      navigate: (route) => router.push(route as never),
    });
    controller.start();
    return () => controller.stop();
  }, [root, router]);

  return null;
}
