import { observer } from "mobx-react-lite";
import { useEffect, useState } from "react";

import { useI18n } from "@/stores/hooks";
import { useRootStore } from "@/stores/RootStoreContext";

import { CheckHold } from "./checkHold";
import { SettingsValueRow } from "./SettingsRows";
import { pressUpdateRow, updateRowView, type AppUpdateView } from "./updateRow";

/** The program's own update: check, progress and install from the settings list. */
export const UpdateRow = observer(function UpdateRow() {
  const store: AppUpdateView = useRootStore().appUpdate;
  const { t } = useI18n();
  const [hold] = useState(() => new CheckHold());
  useEffect(() => () => hold.end(), [hold]);
  const view = updateRowView(store, hold.held);
  const value =
    view.value === null ? null : "key" in view.value ? t(view.value.key) : view.value.text;
  return (
    <SettingsValueRow
      icon={view.icon}
      title={t(view.titleKey, view.titleOptions)}
      value={value}
      valueColor={store.error ? "textError" : undefined}
      onPress={() => {
        if (pressUpdateRow(store) === "check") hold.begin();
      }}
      testID="settings-update"
    />
  );
});
