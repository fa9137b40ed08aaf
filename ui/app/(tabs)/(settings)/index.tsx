import { TabRootPlaceholder } from "@/screens/Placeholder";

export default function SettingsScreen() {
  return <TabRootPlaceholder testID="screen-settings" />;
}
