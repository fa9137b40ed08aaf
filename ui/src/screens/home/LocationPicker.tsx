import { observer } from "mobx-react-lite";
import { useCallback, useState } from "react";
import { StyleSheet, View } from "react-native";

import { useI18n } from "@/stores/hooks";
import { useRootStore } from "@/stores/RootStoreContext";
import { Spacing } from "@/theme/scales";
import { pageConsole } from "@/utils/Logger";

import { LocationDropdown } from "./LocationDropdown";
import { NoServersPanel } from "./NoServersPanel";
import {
  buildPickerModel,
  selectLocation,
  selectionFor,
  selectionPath,
  type PickerLevel,
} from "./pickerModel";

const LEVELS: readonly PickerLevel[] = ["country", "city", "server"];

/** Country, city and server lists over the VPN store's server tree; one open at a time. */
export const LocationPicker = observer(function LocationPicker() {
  const { vpn } = useRootStore();
  const i18n = useI18n();
  const [open, setOpen] = useState<PickerLevel | null>(null);
  const close = useCallback(() => setOpen(null), []);

  if (vpn.data.locations.length === 0) return <NoServersPanel />;

  const model = buildPickerModel({
    countries: vpn.data.locations,
    locations: vpn.locations,
    selectionId: vpn.settings.id,
    chosen: vpn.chosenEndpoints,
    connected: vpn.state === "connected",
    names: i18n,
    autoLabel: i18n.t("vpn.location.autoTitle"),
  });
  const selection = selectionPath(vpn.locations, vpn.settings.id);
  const choose = (which: PickerLevel, value: string) => {
    selectLocation(vpn, selectionFor(which, value, selection)).catch((error: unknown) =>
      pageConsole.warn("Location change failed:", error),
    );
  };

  return (
    <View style={styles.lists} testID="location-picker">
      {LEVELS.filter((which) => model[which].visible).map((which) => (
        <LocationDropdown
          key={which}
          level={which}
          model={model[which]}
          open={open === which}
          onToggle={() => setOpen((now) => (now === which ? null : which))}
          onClose={close}
          onChoose={(value) => choose(which, value)}
        />
      ))}
    </View>
  );
});

const styles = StyleSheet.create({
  lists: { gap: Spacing.X5 },
});
