import { Redirect } from "expo-router";
import { observer } from "mobx-react-lite";

import { useRootStore } from "@/stores/RootStoreContext";

export default observer(function StartRedirect() {
  const { user } = useRootStore();
  return <Redirect href={user.freeUsageExceeded ? "/(locked)" : "/(tabs)/(home)"} />;
});
