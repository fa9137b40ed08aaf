import { StackPlaceholder } from "@/screens/Placeholder";

export default function AccountScreen() {
  return <StackPlaceholder titleKey="account.title" testID="screen-account" />;
}
