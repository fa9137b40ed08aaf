import { Redirect } from "expo-router";
import { observer } from "mobx-react-lite";

import { LoadingSplash } from "@/components/LoadingSplash";
import { useRootStore } from "@/stores/RootStoreContext";

export default observer(function StartRedirect() {
  const { user } = useRootStore();
  // The start screen stays up until the screen it leads to draws: an empty screen
  // would flash between the two.
  return (
    <>
      <LoadingSplash />
      <Redirect href={user.freeUsageExceeded ? "/(locked)" : "/(tabs)/(home)"} />
    </>
  );
});
