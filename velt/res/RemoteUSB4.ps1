Set-ExecutionPolicy -Scope Process RemoteSigned -Force

Get-PnpDevice | Where-Object { $_.InstanceId -like "PCI\VEN_1E7C&DEV_6D43*" } | ForEach-Object { pnputil /remove-device $_.InstanceId }

Get-PnpDevice | Where-Object { $_.InstanceId -like "PCI\VEN_1E7C&DEV_6D45*" } | ForEach-Object { pnputil /remove-device $_.InstanceId }

Get-PnpDevice | Where-Object { $_.InstanceId -like "PCI\VEN_1E7C&DEV_6D46*" } | ForEach-Object { pnputil /remove-device $_.InstanceId }
